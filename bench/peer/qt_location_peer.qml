// The peer's side of the camera path: the sample coast's GeoJSON drawn by the
// Qt Location map plugin at 1280x720, panned and zoomed as the camera-path
// benchmark does (turned by 30 degrees, tilted by 40, a pan of `panFrames`
// frames east at 8 pixels a frame and as many back, then a zoom out by one
// level and back in over `zoomFrames` frames, the pan's steps in degrees the
// benchmark's), at the zooms whose scale is the engine's levels 12, 15 and 17:
// 256 pixels a tile, moved by `zoomOffset` levels (the driver's
// --zoom-offset). A new camera is set
// as each frame is swapped, so every frame of the path draws. Each level's
// first pass loads and is not timed; the timed passes are framed by "begin"
// and "end" lines with pauses around them, in which the driver reads the
// threads' CPU time. With a `png` folder, each level's start frame is
// written there as peer-level-<n>.png (after the loading pass).
import QtQuick 2.15
import QtQuick.Window 2.15
import QtLocation 5.15
import QtPositioning 5.15
import "config.js" as Config

Window {
    id: win
    width: 1280
    height: 720
    visible: true
    color: "#f2efe9"

    property var levels: [12, 15, 17]
    property int levelIndex: -1
    property var path: []
    property int step: -1
    property int pass: 0
    property double last: 0
    property var frames: []
    property double zoom: 0

    Plugin {
        id: mapPlugin
        name: "mapboxgl"
        PluginParameter { name: "mapboxgl.mapping.additional_style_urls"; value: Config.style }
        PluginParameter { name: "mapboxgl.mapping.cache.directory"; value: Config.cache }
    }

    Map {
        id: map
        anchors.fill: parent
        plugin: mapPlugin
        copyrightsVisible: false
        gesture.enabled: false
        center: QtPositioning.coordinate(Config.latitude, Config.longitude)
        onSupportedMapTypesChanged: chooseStyle()
    }

    function chooseStyle() {
        for (var i = 0; i < map.supportedMapTypes.length; ++i) {
            if (map.supportedMapTypes[i].name === Config.style) {
                map.activeMapType = map.supportedMapTypes[i];
                return true;
            }
        }
        return false;
    }

    // The zoom at which a degree of longitude spans as many pixels as at
    // the engine's `level`, measured on the plugin's own projection.
    function matchingZoom(level) {
        map.bearing = 0;
        map.tilt = 0;
        map.zoomLevel = level;
        map.center = QtPositioning.coordinate(Config.latitude, Config.longitude);
        var d = 0.001;
        var a = map.fromCoordinate(QtPositioning.coordinate(Config.latitude, Config.longitude - d), false);
        var b = map.fromCoordinate(QtPositioning.coordinate(Config.latitude, Config.longitude + d), false);
        var measured = (b.x - a.x) / (2 * d);
        var wanted = 256 * Math.pow(2, level) / 360;
        return level + Math.log(wanted / measured) / Math.LN2 + Config.zoomOffset;
    }

    function makePath(level) {
        var poses = [];
        var degreesPerFrame = 8 * 360 / (256 * Math.pow(2, level));
        var i;
        for (i = 1; i <= Config.panFrames; ++i)
            poses.push([Config.longitude + i * degreesPerFrame, 0]);
        for (i = Config.panFrames - 1; i >= 0; --i)
            poses.push([Config.longitude + i * degreesPerFrame, 0]);
        for (i = 1; i <= Config.zoomFrames; ++i)
            poses.push([Config.longitude, i / Config.zoomFrames]);
        for (i = Config.zoomFrames - 1; i >= 0; --i)
            poses.push([Config.longitude, i / Config.zoomFrames]);
        return poses;
    }

    function setPose(pose) {
        map.center = QtPositioning.coordinate(Config.latitude, pose[0]);
        map.zoomLevel = zoom - pose[1];
    }

    function startLevel() {
        levelIndex += 1;
        if (levelIndex >= levels.length) {
            console.log("done");
            Qt.quit();
            return;
        }
        var level = levels[levelIndex];
        zoom = matchingZoom(level);
        map.bearing = Config.bearing;
        map.tilt = Config.tilt;
        map.zoomLevel = zoom;
        path = makePath(level);
        pass = 0;
        step = -1;
        console.log("level " + level + " zoom " + zoom.toFixed(4) + " style " + map.activeMapType.name);
        // What the level shows loads before its first pass.
        settle.start();
    }

    function startPass() {
        frames = [];
        step = 0;
        last = Date.now();
        setPose(path[0]);
    }

    function endPass() {
        step = -1;
        if (pass === 0) {
            pass = 1;
            if (Config.png !== "") {
                var file = Config.png + "/peer-level-" + levels[levelIndex] + ".png";
                win.contentItem.grabToImage(function (result) { result.saveToFile(file); });
            }
            console.log("begin " + levels[levelIndex]);
            gap.start();
            return;
        }
        frameCount += frames.length;
        timed = timed.concat(frames);
        if (pass < Config.passes) {
            pass += 1;
            startPass();
            return;
        }
        var sorted = timed.slice().sort(function (x, y) { return x - y; });
        var p50 = sorted[Math.floor((sorted.length - 1) / 2)];
        console.log("end " + levels[levelIndex] + " frames " + frameCount + " p50_ms " + p50);
        frameCount = 0;
        timed = [];
        after.start();
    }

    property int frameCount: 0
    property var timed: []

    onFrameSwapped: {
        if (step < 0)
            return;
        var now = Date.now();
        frames.push(now - last);
        last = now;
        step += 1;
        if (step >= path.length) {
            endPass();
            return;
        }
        setPose(path[step]);
    }

    Timer { id: settle; interval: Config.settleMs; onTriggered: startPass() }
    Timer { id: gap; interval: Config.gapMs; onTriggered: startPass() }
    Timer { id: after; interval: Config.gapMs; onTriggered: startLevel() }
    Timer {
        id: begin
        interval: 200
        running: true
        onTriggered: {
            if (!chooseStyle()) {
                var names = [];
                for (var i = 0; i < map.supportedMapTypes.length; ++i)
                    names.push(map.supportedMapTypes[i].name + " (" + map.supportedMapTypes[i].description + ")");
                console.log("error: no map type named " + Config.style + " among: " + names.join(", "));
                Qt.exit(2);
                return;
            }
            startLevel();
        }
    }
}
