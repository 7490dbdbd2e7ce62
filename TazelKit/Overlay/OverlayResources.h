#pragma once

namespace tazel {

// Registers the library's own resources (symbols and the loader artwork). Safe to call any number
// of times; the first call does the work. A static library's resources are not registered unless
// something asks for them.
void ensureOverlayResources();

} // namespace tazel
