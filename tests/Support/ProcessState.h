#pragma once
// What the kernel says of a process the test started or found, read from /proc.

#include <QtGlobal>
#include <optional>

namespace tarnik::test {

// The process's state letter ('R' running, 'S' sleeping, 'T' stopped by a signal, 'Z' ended and
// not yet collected by its parent, ...); none when there is no such process.
std::optional<char> processState(qint64 pid);

} // namespace tarnik::test
