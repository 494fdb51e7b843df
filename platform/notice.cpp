/*
 * Keeps posted notices in one process-wide list; taking them returns the whole list and leaves it
 * empty.
 */
#include "platform/notice.h"

#include <utility>

namespace tirel::platform {
namespace {

std::vector<UserNotice> g_notices;

}  // namespace

void PostUserNotice(UserNotice notice) { g_notices.push_back(std::move(notice)); }

std::vector<UserNotice> TakeUserNotices() { return std::exchange(g_notices, {}); }

}  // namespace tirel::platform
