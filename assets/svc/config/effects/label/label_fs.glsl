// Label pages: the page texel, straight alpha, tinted by the part's colour.
uniform sampler2D u_diffuse_texture;

varying vec2 v_uv;
varying vec4 v_tint;

void main() {
    vec4 texel = texture2D(u_diffuse_texture, v_uv);
    gl_FragColor = vec4(texel.rgb * v_tint.rgb, texel.a * v_tint.a);
}
