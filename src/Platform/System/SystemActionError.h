#pragma once

#include <QString>

// Why a system operation did not happen.
struct SystemActionError {
    enum class Kind {
        notAvailable, // nothing on this desktop can do it
        failed,       // the desktop or a tool refused or failed
    };

    Kind kind = Kind::failed;
    QString detail;

    static SystemActionError notAvailable(QString what) { return { Kind::notAvailable, std::move(what) }; }
    static SystemActionError failed(QString why) { return { Kind::failed, std::move(why) }; }

    QString description() const
    {
        if (kind == Kind::notAvailable)
            return detail.isEmpty() ? QStringLiteral("Not available on this desktop.")
                                    : detail + QStringLiteral(" is not available on this desktop.");
        return detail.isEmpty() ? QStringLiteral("The system couldn't do that.") : detail;
    }
};
