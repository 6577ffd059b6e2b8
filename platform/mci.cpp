#include "platform/mci.h"

namespace platform::mci {

unsigned mciSendString(const char*, char* reply, std::size_t replyLength, void*)
{
    if (reply && replyLength)
        reply[0] = '\0';
    return NoOutputDevice;
}

} // namespace platform::mci
