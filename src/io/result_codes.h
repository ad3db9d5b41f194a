// Names for the library's result codes that the port backends return.
#pragma once

namespace moze {

constexpr int kErrParameter = -1;
constexpr int kErrNoBuffer = -2;
constexpr int kErrNotImplemented = -7;
constexpr int kErrNoMemory = -9;
constexpr int kErrSetting = -301;
constexpr int kErrInvalidHandle = -308;
constexpr int kErrAlreadyOpen = -310;
constexpr int kErrOpenFailed = -311;
constexpr int kErrCommStateRead = -312;
constexpr int kErrCommStateApply = -313;
constexpr int kErrWriteFailed = -321;
constexpr int kErrWriteTimeout = -322;
constexpr int kErrReadTimeout = -332;
constexpr int kErrBaudRate = -351;
constexpr int kErrNetAddress = -353;
constexpr int kErrHostNotFound = -354;

}  // namespace moze
