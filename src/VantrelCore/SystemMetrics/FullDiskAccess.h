#pragma once

// Whether the program may read the folders the system protects. Linux has no such grant:
// whatever a user's files allow is allowed, and unreadable folders are reported per path.
class FullDiskAccess {
public:
    static bool isLikelyGranted() { return true; }
};
