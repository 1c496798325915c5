#pragma once

#include "VantrelLauncher/Onboarding/LaserTiming.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The clock of the onboarding header. The view asks for frames only while `animating`: once the
// desktop's motion preference is known, while the header is on screen and while anything moves,
// so a hidden window or a desktop that asks for reduced motion costs no frames at all.
class LaserHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the onboarding window.")
    Q_PROPERTY(double clock READ clock NOTIFY frameChanged)
    Q_PROPERTY(double front READ front NOTIFY frameChanged)
    Q_PROPERTY(double bloom READ bloom NOTIFY frameChanged)
    Q_PROPERTY(double flash READ flash NOTIFY frameChanged)
    Q_PROPERTY(double reach READ reach NOTIFY frameChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY animatingChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY animatingChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY animatingChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

public:
    explicit LaserHeaderModel(QObject* parent = nullptr);

    const LaserTiming::Frame& frame() const { return m_frame; }
    double clock() const { return m_frame.clock; }
    double front() const { return m_frame.front; }
    double bloom() const { return m_frame.bloom; }
    double flash() const { return m_frame.flash; }
    double reach() const { return m_frame.reach; }

    // Whether the desktop's motion preference has been read; nothing is drawn before.
    bool ready() const { return m_ready; }
    bool reducedMotion() const { return m_reducedMotion; }
    // With reduced motion the intro is skipped and the picture stands still.
    void setMotionPreference(bool reduced);

    // Whether the header is on screen; a header that comes back counts its first frame afresh.
    bool running() const { return m_running; }
    void setRunning(bool running);
    bool animating() const { return m_ready && m_running && !m_reducedMotion; }

    // One frame, `measuredSeconds` after the previous one.
    Q_INVOKABLE void advance(double measuredSeconds);
    // The picture's scale and the drawing's pixel ratio for a header of this size.
    Q_INVOKABLE double scaleFor(double width, double height) const { return LaserTiming::pictureScale(width, height); }
    Q_INVOKABLE double pixelRatioFor(double devicePixelRatio, double width, double height) const
    {
        return LaserTiming::pixelRatio(devicePixelRatio, width, height);
    }
    // How many frames moved the picture, for the benchmark.
    quint64 framesAdvanced() const { return m_framesAdvanced; }

signals:
    void frameChanged();
    void animatingChanged();

private:
    LaserTiming::Frame m_frame = LaserTiming::at(0, 0);
    bool m_ready = false;
    bool m_reducedMotion = false;
    bool m_running = false;
    bool m_firstFrame = true;
    quint64 m_framesAdvanced = 0;
};
