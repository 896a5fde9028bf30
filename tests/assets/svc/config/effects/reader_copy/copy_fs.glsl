// The copied target's colour at half strength, for blending over the screen.
uniform sampler2D u_screen_texture;

varying vec2 v_uv;

void main() {
    gl_FragColor = vec4(texture2D(u_screen_texture, v_uv).rgb, 0.5);
}
