// Shared by the fuzz programs: libFuzzer's bytes as the program's own types, and a loud stop
// when a reader breaks a promise its callers rely on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vistrel::fuzz {

inline QByteArray bytes_of(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The first byte steers the target (which option, how to cut the stream); the rest is the text.
struct Steered {
    std::uint8_t control = 0;
    QByteArray rest;
};
inline Steered steered(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return {};
    }
    return {data[0], bytes_of(data + 1, size - 1)};
}

// Text pieces cut at NUL bytes, as a command line reaches the program.
inline QStringList nul_separated(const QByteArray& bytes) {
    QStringList pieces;
    for (const QByteArray& piece : bytes.split('\0')) {
        pieces << QString::fromLocal8Bit(piece);
    }
    return pieces;
}

// abort() rather than an exception, so libFuzzer keeps the input as a crash.
inline void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

}  // namespace vistrel::fuzz
