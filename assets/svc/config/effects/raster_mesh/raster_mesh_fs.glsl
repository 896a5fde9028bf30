// Raster-mesh tiles: the texel tinted by the material's diffuse colour.
uniform sampler2D u_diffuse_texture;
uniform vec4 u_diffuse_color;

varying vec2 v_uv;

void main() {
    gl_FragColor = texture2D(u_diffuse_texture, v_uv) * u_diffuse_color;
}
