// What every fuzz target shares: a Qt application for the event passes and
// a message handler that answers every box without showing it.
#pragma once

#include "toolkit/message.h"

#include <QCoreApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace dz::fuzz {

inline void setUp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    setMessageHandler([](const Message &m) { return m.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok; });
}

// The input as text: Latin-1, so every byte value reaches the routines.
inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A broken promise: abort, so the fuzzer keeps the input.
#define DZ_FUZZ_CHECK(condition)        \
    do {                                \
        if (!(condition)) std::abort(); \
    } while (0)

}  // namespace dz::fuzz
