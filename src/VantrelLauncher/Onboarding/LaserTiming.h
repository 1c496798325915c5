#pragma once

#include <optional>

// The timing of the onboarding header's light beam, kept apart from drawing so it can be checked
// by itself: the intro's falling front and the bloom where it meets the surface, the picture's
// clock and how the picture scales with the header. Times are in seconds, positions are fractions
// of the header's height measured down from its top edge.
namespace LaserTiming {

// The picture's clock runs this much faster than real time.
inline constexpr double speed = 1.2;
// A slow frame moves the picture by at most this much, so a stall never makes it jump.
inline constexpr double maxFrameTime = 0.05;
// The first frame after a start or a resume has no previous frame to measure from.
inline constexpr double firstFrameTime = 1.0 / 60.0;

// The front falls from above the top edge to beyond the surface, accelerating.
inline constexpr double frontStart = -0.15;
inline constexpr double frontEnd = 1.30;
inline constexpr double surfaceLevel = 1.0;
inline constexpr double fallDuration = 1.25;
inline constexpr double fallExponent = 1.3;
// Where the front meets the surface, the light blooms with a damped spring and a short flash.
inline constexpr double springFrequency = 8.0;
inline constexpr double springDamping = 0.62;
inline constexpr double flashRise = 0.05;
inline constexpr double flashDecay = 0.35;
// The light runs outward along the surface over this long.
inline constexpr double spreadDuration = 1.6;
// From then on the picture is the steady beam.
inline constexpr double introLength = 5.0;

// The picture is drawn for this size and scaled to the header.
inline constexpr double referenceWidth = 585.0;
inline constexpr double referenceHeight = 507.0;
inline constexpr double minimumScale = 0.2;
// The pixel budget of the drawing.
inline constexpr double maxPixelRatio = 2.0;
inline constexpr double maxCanvasSide = 2048.0;

// The front's position `introSeconds` after the intro began.
double frontPosition(double introSeconds);
// When the front passes the surface.
double surfaceHitTime();
// The bloom's strength: 0 before the front reaches the surface, then a damped spring towards 1.
double bloom(double introSeconds);
// The flash at the moment of impact: 0 before, up within `flashRise`, fading with `flashDecay`.
double flash(double introSeconds);
// How far the light has run along the surface, 0 to 1, easing into its full reach.
double reach(double introSeconds);

// How far one frame moves the picture: the measured frame time capped at `maxFrameTime`; none
// for the first frame after a start or resume. Never negative.
double frameTime(std::optional<double> measured);
// The picture's scale for a header of this size: the smaller of the two ratios to the reference
// size, never below `minimumScale`.
double pictureScale(double width, double height);
// The display's pixel ratio, at most `maxPixelRatio`, lowered so the longer side of the drawing
// stays within `maxCanvasSide` pixels.
double pixelRatio(double devicePixelRatio, double width, double height);

// The state one frame of the picture is drawn from.
struct Frame {
    double clock = 0;      // the picture's clock: drifting dust, glitter, pulse
    double intro = 0;      // seconds since the intro began, up to `introLength`
    double front = frontEnd;
    double bloom = 1;
    double flash = 0;
    double reach = 1;

    bool operator==(const Frame&) const = default;
};

// The settled picture: the intro over, the clock at rest.
Frame settled();
// The picture `introSeconds` into the intro with the clock at `clock`.
Frame at(double clock, double introSeconds);

} // namespace LaserTiming
