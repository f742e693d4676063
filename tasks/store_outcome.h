#pragma once
// How the task logic words a write the store could not make, for the run log and the message boxes.
#include <string>

#include "store/store_write.h"

namespace morvalin {

// Why the store could not be written, as a short code-page-936 text ("数据库正被其他程序使用", ...);
// empty for kSaved.
std::string StoreWriteReason(StoreWrite outcome);

}  // namespace morvalin
