#include "programs/program_directory.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace tirel {
namespace {

constexpr const char* kSubdirectories[] = {"logs", "mp3", "temp", "som"};
constexpr const char* kSounds[] = {"prompt.wav", "envio.wav", "recepcao.wav"};

}  // namespace

std::string NixeDirectory() { return platform::UserDataDirectory() + "/nixe"; }

std::string PrepareNixeDirectory(const std::string& dataDirectory, const std::string& programDirectory) {
  namespace fs = std::filesystem;
  platform::RestrictNewFilesToOwner();
  const std::string dir = NixeDirectory();
  for (const char* sub : kSubdirectories)
    if (!platform::MakeDirectories(dir + "/" + sub)) return "não foi possível criar " + dir + "/" + sub;
  // A sound missing from the installation is not fatal: the script only loses that cue.
  for (const char* sound : kSounds) {
    std::error_code ec;
    const std::string copy = dir + "/som/" + sound;
    fs::copy_file(dataDirectory + "/som/" + sound, copy, fs::copy_options::skip_existing, ec);
    // The copy takes the installation's mode; every file here is the user's alone.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, ec);
  }
  if (!platform::ChangeDirectory(dir)) return "não foi possível entrar em " + dir;
  platform::SetEnvironmentDefault("NIXE_PROGRAMAS", programDirectory);
  return "";
}

}  // namespace tirel
