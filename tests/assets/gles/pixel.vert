attribute vec3 a_position;
uniform mat4 MATRIX_PARAMETER_BEGIN;
uniform mat4 u_pixel_matrix;
void main() {
    gl_Position = MATRIX_PARAMETER_BEGIN * u_pixel_matrix * vec4(a_position, 1.0);
}
