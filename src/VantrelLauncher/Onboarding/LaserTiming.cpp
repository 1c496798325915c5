/*
 * Computes the beam's picture from two times, the clock and the seconds into the intro, without
 * keeping any state. at() gathers the curves into one frame; bloom, flash and reach all start from
 * surfaceHitTime(). The other functions limit frame steps, scale and pixel ratio.
 */
#include "VantrelLauncher/Onboarding/LaserTiming.h"

#include <algorithm>
#include <cmath>

namespace LaserTiming {

double frontPosition(double introSeconds)
{
    const double fraction = std::clamp(introSeconds / fallDuration, 0.0, 1.0);
    return frontStart + (frontEnd - frontStart) * std::pow(fraction, fallExponent);
}

double surfaceHitTime()
{
    const double fraction = (surfaceLevel - frontStart) / (frontEnd - frontStart);
    // Solves frontPosition() for the time at the surface: the fraction 1.15 / 1.45 is about 0.793,
    // which gives about 1.05 s. Changing the fall curve means changing this inverse too.
    return fallDuration * std::pow(fraction, 1.0 / fallExponent);
}

double bloom(double introSeconds)
{
    const double t = introSeconds - surfaceHitTime();
    if (t <= 0)
        return 0;
    // The step response of an underdamped spring.
    const double damped = springFrequency * std::sqrt(1 - springDamping * springDamping);
    const double envelope = std::exp(-springDamping * springFrequency * t);
    // Starts at 0 without a jump, overshoots to about 1.08 half a second after the hit, then
    // settles at 1. The square root needs a damping below 1.
    return 1 - envelope * (std::cos(damped * t) + springDamping / std::sqrt(1 - springDamping * springDamping) * std::sin(damped * t));
}

double flash(double introSeconds)
{
    const double t = introSeconds - surfaceHitTime();
    if (t <= 0)
        return 0;
    const double rise = std::min(1.0, t / flashRise);
    const double fall = std::exp(-std::max(0.0, t - flashRise) / flashDecay);
    // Peaks at 1 when t is 0.05 s; 0.35 s later it is down to about 0.37.
    return rise * fall;
}

double reach(double introSeconds)
{
    const double t = introSeconds - surfaceHitTime();
    if (t <= 0)
        return 0;
    const double fraction = std::min(1.0, t / spreadDuration);
    // Eases out: fast at first, settling into the full reach.
    return 1 - std::pow(1 - fraction, 3);
}

double frameTime(std::optional<double> measured)
{
    if (!measured)
        return firstFrameTime;
    // A NaN, infinite or negative measurement holds the picture still instead of spoiling the
    // running clock.
    if (!std::isfinite(*measured) || *measured < 0)
        return 0;
    return std::min(*measured, maxFrameTime);
}

double pictureScale(double width, double height)
{
    return std::max(minimumScale, std::min(width / referenceWidth, height / referenceHeight));
}

double pixelRatio(double devicePixelRatio, double width, double height)
{
    double ratio = std::min(devicePixelRatio, maxPixelRatio);
    const double longer = std::max(width, height);
    // A 1500 x 800 header at ratio 2 would need 3000 pixels, so the ratio drops to 2048 / 1500,
    // about 1.37.
    if (longer > 0 && longer * ratio > maxCanvasSide)
        ratio = maxCanvasSide / longer;
    return ratio;
}

Frame settled()
{
    return at(0, introLength);
}

Frame at(double clock, double introSeconds)
{
    // The spring and the flash only approach their ends, so the exact resting values are used from
    // here on.
    if (introSeconds >= introLength)
        return Frame { clock, introLength, frontEnd, 1, 0, 1 };
    return Frame { clock, introSeconds, frontPosition(introSeconds), bloom(introSeconds), flash(introSeconds), reach(introSeconds) };
}

} // namespace LaserTiming
