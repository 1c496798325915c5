#version 440

// The onboarding header: a vertical beam of light falling onto a surface along the bottom edge,
// spreading sideways along it, with fog, drifting dust, glitter streaks and a faint dot grid.
// Every colour is a tint of one base colour. Lengths are in pixels of a 585 x 507 picture,
// scaled to the header; the output is premultiplied and transparent where there is no light.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 resolution;
    float clock;
    float front;
    float bloom;
    float flash;
    float reach;
    float pictureScale;
    float beamX;
    float surface;
    vec4 baseColor;
    float intensity;
    float beamWidth;
    float flare;
    float spread;
    float spill;
    float fog;
    float dust;
    float streaks;
    float dots;
    float pulse;
    float seed;
    float fadeFrom;
};

float hash(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21) + seed * 0.137);
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

vec3 hsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

vec3 rgb2hsv(vec3 c)
{
    vec4 k = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, k.wz), vec4(c.gb, k.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}

// One of sixteen tints: the base hue turned by a fixed offset, its saturation times a factor
// of at most 1, full brightness.
vec3 tint(int index)
{
    const float offsets[16] = float[16](0.0, 0.02, -0.02, 0.04, -0.04, 0.06, -0.06, 0.08,
                                        -0.08, 0.10, -0.10, 0.12, 0.03, -0.03, 0.05, -0.05);
    const float factors[16] = float[16](1.0, 0.9, 0.9, 0.8, 0.8, 0.7, 0.7, 0.6,
                                        0.6, 0.5, 0.5, 0.4, 0.35, 0.3, 0.2, 0.1);
    vec3 base = rgb2hsv(baseColor.rgb);
    return hsv2rgb(vec3(fract(base.x + offsets[index]), base.y * factors[index], 1.0));
}

void main()
{
    vec2 uv = qt_TexCoord0;
    float s = max(pictureScale, 0.2);
    // Picture pixels: x from the beam, y up from the surface.
    float x = (uv.x - beamX) * resolution.x / s;
    float above = (surface - uv.y) * resolution.y / s;
    float ax = abs(x);
    float beat = 1.0 + 0.06 * pulse * sin(clock * 2.1) * sin(clock * 0.7 + 1.3);

    vec3 light = vec3(0.0);

    // The beam, down to its front (or to the surface once it has landed).
    float reached = smoothstep(front + 0.03, front - 0.03, uv.y) * step(0.0, above + 2.0);
    float core = exp(-(x * x) / (2.2 * beamWidth * beamWidth));
    float halo = exp(-ax / (16.0 * beamWidth));
    float wide = exp(-ax / (70.0 * beamWidth));
    float fall = 0.55 + 0.45 * (1.0 - clamp(above / 507.0, 0.0, 1.0));
    light += reached * fall * (core * 1.6 * mix(tint(15), vec3(1.0), 0.6) + halo * 0.55 * tint(1) + wide * 0.12 * tint(3));

    // Where it lands: the flare, the flash, and the light running out along the surface.
    float r = length(vec2(x, above * 1.6));
    light += bloom * flare * (exp(-r / 55.0) * 0.7 * tint(12) + exp(-r / 14.0) * 0.8 * vec3(1.0));
    light += flash * exp(-r / 90.0) * 1.2 * tint(14);
    float run = max(reach * spread * 190.0, 1.0);
    float band = exp(-max(above, 0.0) / (9.0 * spill)) * exp(-ax / run);
    light += bloom * band * (0.9 * tint(2) + 0.4 * vec3(1.0) * exp(-ax / (run * 0.3)));

    // Near the beam and the surface: fog, dust, glitter and the dot grid.
    float near = bloom * max(exp(-ax / 120.0) * reached, exp(-max(above, 0.0) / 60.0) * exp(-ax / (run * 1.2)));
    vec2 p = vec2(x, above);
    float mist = noise(p / 70.0 + vec2(clock * 0.05, -clock * 0.08));
    light += fog * near * mist * 0.8 * tint(5);

    vec2 drift = p + vec2(sin(clock * 0.3) * 6.0, -clock * 9.0);
    vec2 cell = floor(drift / 11.0);
    vec2 spot = (vec2(hash(cell), hash(cell + 17.0)) * 0.8 + 0.1) * 11.0;
    float speck = smoothstep(1.3, 0.2, length(mod(drift, 11.0) - spot)) * step(0.86, hash(cell + 3.0));
    float twinkle = 0.5 + 0.5 * sin(clock * 3.0 + hash(cell + 9.0) * 6.28);
    light += dust * near * speck * twinkle * 0.9 * tint(6);

    float lane = floor(above / 3.0);
    float glint = step(0.93, hash(vec2(lane, floor((x + clock * 25.0 * (hash(vec2(lane, 1.0)) - 0.5)) / 40.0))));
    float streak = glint * exp(-max(above, 0.0) / 35.0) * (0.5 + 0.5 * sin(clock * 4.0 + lane));
    light += streaks * bloom * streak * exp(-ax / (run * 0.8)) * 0.35 * tint(7);

    vec2 grid = abs(fract(p / 18.0) - 0.5) * 18.0;
    float gridDot = smoothstep(1.1, 0.4, length(grid));
    light += dots * near * gridDot * 0.12 * tint(11);

    light *= intensity * beat * 0.6;
    // The bottom of the header fades into the window below it.
    light *= clamp(1.0 - (uv.y - fadeFrom) / max(1.0 - fadeFrom, 1e-3), 0.0, 1.0);

    vec3 shown = min(light, vec3(1.0));
    float alpha = max(max(shown.r, shown.g), shown.b);
    fragColor = vec4(shown, alpha) * qt_Opacity;
}
