// Label pages: the page texel, straight alpha, tinted by the part's colour.
// A dimmed part takes the view's dimmed colour, white unless a host sets one.
uniform sampler2D u_diffuse_texture;
uniform vec4 u_dimmed_color;

varying vec4 v_uv_tint;

void main() {
    vec4 texel = texture2D(u_diffuse_texture, v_uv_tint.xy);
    vec3 tint = v_uv_tint.z > 0.5 ? u_dimmed_color.rgb : vec3(1.0);
    gl_FragColor = vec4(texel.rgb * tint, texel.a * v_uv_tint.w);
}
