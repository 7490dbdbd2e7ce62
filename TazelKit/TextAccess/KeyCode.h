#pragma once

#include <QtGlobal>

// The virtual key codes that text access posts.
namespace tazel::KeyCode {
inline constexpr quint16 a = 0;
inline constexpr quint16 z = 6;
inline constexpr quint16 c = 8;
inline constexpr quint16 v = 9;
inline constexpr quint16 leftArrow = 123;
inline constexpr quint16 rightArrow = 124;
inline constexpr quint16 downArrow = 125;
inline constexpr quint16 upArrow = 126;
} // namespace tazel::KeyCode
