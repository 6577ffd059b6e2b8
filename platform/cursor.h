#pragma once
// The pointer display count: the pointer shows while the count is 0 or more.

namespace platform::cursor {

// Raises (true) or lowers (false) the count by one and returns the new count.
// While it is below 0 no window of this process shows a pointer, windows created
// later included.
int ShowCursor(bool show);

// The count as it stands, for tests.
int displayCount();

} // namespace platform::cursor
