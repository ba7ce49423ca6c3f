#include "platform/log/log.h"

#include <utility>

namespace {

LogHandler &handler()
{
    static LogHandler h;
    return h;
}

} // namespace

void say(int Level, const QString &Text)
{
    // A copy, so that a sink that replaces itself while it writes stays alive for this line.
    if (const LogHandler h = handler())
        h(Level, Text);
}

LogHandler setLogHandler(LogHandler Handler)
{
    return std::exchange(handler(), std::move(Handler));
}
