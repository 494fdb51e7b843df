#include "interpreter/lists.h"

#include <algorithm>
#include <array>
#include <optional>

#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/values.h"
#include "platform/text.h"

namespace tirel {
namespace {

struct NamedList {
  std::string name;
  std::vector<std::string> items;
};

std::array<std::optional<NamedList>, kMaxLists> lists;

NamedList* Find(std::string_view name) {
  for (auto& slot : lists)
    if (slot && slot->name == name) return &*slot;
  return nullptr;
}

bool Create(std::string_view name, std::string_view rest) {
  if (!rest.empty()) return false;
  if (Find(name)) {
    WriteLineAndSpeak("A lista especificada j\xE1 existe");
    return false;
  }
  auto free = std::find_if(lists.begin(), lists.end(), [](const auto& slot) { return !slot; });
  if (free == lists.end()) {
    WriteLineAndSpeak("Muitas listas no programa (m\xE1ximo 20)");
    return false;
  }
  *free = NamedList{std::string(name), {}};
  return true;
}

bool Delete(std::string_view name, std::string_view rest) {
  if (!rest.empty()) return false;
  bool found = false;
  for (auto& slot : lists)
    if (slot && slot->name == name) {
      slot.reset();
      found = true;
    }
  return found;
}

bool Size(NamedList& list, std::string_view rest) {
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  VariableText(slot) = IntegerToText(static_cast<int32_t>(list.items.size()));
  return true;
}

bool Item(NamedList& list, std::string_view rest) {
  std::string_view value;
  std::string scratch;
  int slot = -1;
  if (!ParseValue(rest, value, scratch)) return false;
  auto index = TextToInteger(value);
  if (!index || *index < 0 || static_cast<size_t>(*index) >= list.items.size()) return false;
  if (!ParseTarget(rest, slot)) return false;
  VariableText(slot) = list.items[static_cast<size_t>(*index)];
  return true;
}

bool Add(NamedList& list, std::string_view rest) {
  std::string_view value;
  std::string scratch;
  if (!ParseValue(rest, value, scratch)) return false;
  list.items.emplace_back(value);
  return true;
}

bool Remove(NamedList& list, std::string_view rest) {
  std::string_view value;
  std::string scratch;
  if (!ParseValue(rest, value, scratch)) return false;
  auto it = std::find_if(list.items.begin(), list.items.end(),
                         [&](const std::string& item) { return Latin1EqualNoCase(item, value); });
  if (it == list.items.end()) return false;
  list.items.erase(it);
  return true;
}

struct SubCommand {
  std::string_view word;
  bool (*onName)(std::string_view name, std::string_view rest);  // for CRIA and APAGA
  bool (*onList)(NamedList& list, std::string_view rest);
};

constexpr std::array kSubCommands = {
    SubCommand{"CRIA", Create, nullptr},    SubCommand{"APAGA", Delete, nullptr},
    SubCommand{"TAMANHO", nullptr, Size},   SubCommand{"ITEM", nullptr, Item},
    SubCommand{"ADICIONA", nullptr, Add},   SubCommand{"DELETA", nullptr, Remove},
};

}  // namespace

void ListsReset() {
  for (auto& slot : lists) slot.reset();
}

const std::vector<std::string>* FindList(std::string_view name) {
  const NamedList* list = Find(name);
  return list ? &list->items : nullptr;
}

bool CommandLista(const std::string& arguments) {
  std::string_view text = arguments;
  size_t close = text.find(']');
  if (text.empty() || text[0] != '[' || close == std::string_view::npos || close < 2) return false;
  std::string_view name = text.substr(1, close - 1);
  std::string_view rest = TrimView(text.substr(close + 1));
  std::string upper = Latin1Upper(rest);
  for (const auto& sub : kSubCommands) {
    if (!std::string_view(upper).starts_with(sub.word)) continue;
    rest = TrimView(rest.substr(sub.word.size()));
    if (sub.onName) return sub.onName(name, rest);
    NamedList* list = Find(name);
    return list && sub.onList(*list, rest);
  }
  return false;
}

}  // namespace tirel
