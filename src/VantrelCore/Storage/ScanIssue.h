#pragma once

#include <QString>

// An item a scan failed to read.
struct ScanIssue {
    QString path;
    QString message;

    friend bool operator==(const ScanIssue&, const ScanIssue&) = default;
};

