uniform samplerCube u_screen_texture;
void main() {
    gl_FragColor = textureCube(u_screen_texture, vec3(1.0, 0.0, 0.0));
}
