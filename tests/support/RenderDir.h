#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

// With VANTREL_RENDER_DIR set, a test's render is also written there as `name`.png, to look at.
inline void keepRender(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("VANTREL_RENDER_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
}
