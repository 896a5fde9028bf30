// The dimming rectangle: the texel of its one-colour image, straight alpha;
// the alpha is the strength of the dimming.
uniform sampler2D u_diffuse_texture;

varying vec2 v_uv;

void main() {
    gl_FragColor = texture2D(u_diffuse_texture, v_uv);
}
