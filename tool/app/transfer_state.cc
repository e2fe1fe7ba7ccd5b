#include "app/uiport.h"

namespace tmx {

volatile int16_t TransferState = 0;

}  // namespace tmx
