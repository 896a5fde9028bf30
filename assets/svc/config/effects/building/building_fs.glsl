// Extruded buildings: the lit palette colour of the vertex stage.
varying vec4 v_color;

void main() {
    gl_FragColor = v_color;
}
