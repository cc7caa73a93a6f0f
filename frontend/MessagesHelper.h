// Private window messages of the front end.
#pragma once

namespace MessagesHelper {

inline constexpr unsigned kWmUser = 0x400;
// Posted by the status window to itself once it exists; its handler runs the job.
inline constexpr unsigned WM_START_PROCESSING = kWmUser + 333;

}  // namespace MessagesHelper
