/* Compile-time configuration of the engine. The switches come from the
   CMake options ZIZI_CJK and ZIZI_IMPORT (both on by default). */
#ifndef ZIZI_DRV_TYPE_H
#define ZIZI_DRV_TYPE_H

#include "drv_type_config.h"

/* CJK code pages, CID fonts with CJK encodings, CJK font lookup. */
#define DRV_SUPPORT_CJK ZIZI_CJK
/* Import of PDF and FDF files. */
#define DRV_SUPPORT_IMPORT ZIZI_IMPORT

#endif
