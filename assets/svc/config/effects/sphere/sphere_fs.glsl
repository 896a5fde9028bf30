// The panorama sphere: the image's colour at the material's alpha. A tile
// whose image is missing comes with alpha 0 and lets the preview under it
// show; its colour (black) is never used.
uniform sampler2D u_diffuse_texture;
uniform vec4 u_diffuse_color;

varying vec2 v_uv;

void main() {
    gl_FragColor = vec4(texture2D(u_diffuse_texture, v_uv).rgb, u_diffuse_color.a);
}
