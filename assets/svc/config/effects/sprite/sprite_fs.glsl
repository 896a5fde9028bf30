// GUI quads: the packed texel, straight alpha, faded by the vertex alpha of
// its component and the GUI's alpha (the diffuse colour's w).
uniform sampler2D u_diffuse_texture;
uniform vec4 u_diffuse_color;

varying vec2 v_uv;
varying float v_alpha;

void main() {
    vec4 texel = texture2D(u_diffuse_texture, v_uv);
    gl_FragColor = vec4(texel.rgb, texel.a * v_alpha * u_diffuse_color.a);
}
