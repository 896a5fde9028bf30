// The flat vertex stage, lifted by a unit under SOLID: a pass's solid
// variant of a vertex shader that tests the macro.
attribute vec3 a_position;
uniform mat4 u_mvp;
void main() {
#ifdef SOLID
    gl_Position = u_mvp * vec4(a_position + vec3(0.0, 0.0, 1.0), 1.0);
#else
    gl_Position = u_mvp * vec4(a_position, 1.0);
#endif
}
