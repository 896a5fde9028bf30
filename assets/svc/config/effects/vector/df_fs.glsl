// Distance-field lines and polygon fills: coverage from the distance to the
// centre line with a one-pixel edge band, dashes from the palette's pattern
// rows.
uniform vec4 u_palette_info;
uniform sampler2D u_diffuse_texture;

varying vec4 v_color;
varying vec2 v_coord;
varying vec3 v_shape;
varying vec3 v_dash;

void main() {
    vec2 c = abs(v_coord);
    float reach = v_shape.z > 0.5 ? max(c.x, c.y) : length(c);
    // Fills and hairlines keep at least a pixel of full coverage.
    float coverage = clamp(max(v_shape.x, 0.5) + 0.5 - reach * v_shape.y, 0.0, 1.0);
#ifndef SOLID_ONLY
    // A software rasteriser runs a branch for a whole group of fragments if
    // any of them takes it, so draws with no dashed vertex (areas, solid
    // lines) are compiled without it.
    if (v_dash.z > 0.5) {
        float phase = mod(v_dash.x, v_dash.z);
        vec2 texel = (vec2(1.0 + floor(phase), v_dash.y) + 0.5) * u_palette_info.xy;
        coverage *= step(0.5, texture2D(u_diffuse_texture, texel).b * 255.0);
    }
#endif
    if (coverage <= 0.0) {
        discard;
    }
    gl_FragColor = vec4(v_color.rgb, v_color.a * coverage);
}
