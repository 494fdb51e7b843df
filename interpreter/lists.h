// Named lists of LISTA: up to 20 lists of texts, found by their exact name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

constexpr int kMaxLists = 20;

// Deletes every list; done at process start and when a run starts.
void ListsReset();
// The items of the list with exactly that name, in order; nullptr when there is none.
const std::vector<std::string>* FindList(std::string_view name);

}  // namespace tirel
