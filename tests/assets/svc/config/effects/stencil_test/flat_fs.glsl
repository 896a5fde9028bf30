// The renderable's diffuse colour, straight alpha.
uniform vec4 u_diffuse_color;
void main() {
    gl_FragColor = u_diffuse_color;
}
