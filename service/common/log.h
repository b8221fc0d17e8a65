#pragma once
// The service's one door for log lines. Every line it writes goes through Log(): the program's
// name, ": ", the text and a line end, written whole with one write() to the sink chosen at start
// (stderr unless ChooseLogSink names another descriptor), so lines of different threads never
// run into each other. The access log keeps its own queue and writer thread (a stuck sink must
// never hold a serving thread) but writes to the same descriptor, LogDescriptor().

#include <functional>
#include <string>
#include <string_view>

namespace kalvora::service {

// How urgent a line is. Error: the service cannot start or go on. Warning: something outside
// failed or misbehaved (a registry, a canary, Redis, a damaged cache). Info: the course of things.
enum class LogLevel { Error, Warning, Info };

// Once at start, before the service's threads run. The descriptor stays the caller's.
void ChooseLogSink(int fd);
int LogDescriptor();

void Log(LogLevel level, std::string_view text);

// What a part of the service logs through: Log itself in the service; nothing (empty) or a
// recorder in tests.
using LogFunction = std::function<void(LogLevel, const std::string&)>;

}  // namespace kalvora::service
