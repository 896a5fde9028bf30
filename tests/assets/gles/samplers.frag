uniform sampler2D u_diffuse_texture4;
uniform sampler2D u_diffuse_sampler;
void main() {
    gl_FragColor = texture2D(u_diffuse_texture4, vec2(0.5)) + texture2D(u_diffuse_sampler, vec2(0.5));
}
