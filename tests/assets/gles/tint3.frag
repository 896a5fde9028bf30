uniform vec3 u_diffuse_color;
void main() {
    gl_FragColor = vec4(u_diffuse_color, 1.0);
}
