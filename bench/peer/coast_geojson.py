#!/usr/bin/env python3
"""Writes the sample coast's shapefiles as GeoJSON in WGS 84, for a peer to draw.

Reads the same national-grid layers as the sample-data tool (the plplot data
package's ss64ne_* files), turns the grid into longitude and latitude with
PROJ, and writes one FeatureCollection per layer, plus centre.json holding the
centre of all the layers' extent in web Mercator: the sample-data tool's own
start camera, which the camera-path benchmark pans from.
"""

import argparse
import glob
import json
import math
import os
import struct
import sys

from pyproj import Transformer

# Layer name, shapefile, kind: what the sample-data tool reads.
LAYERS = [
    ("water_area", "ss64ne_Water_Area", "polygon"),
    ("land_area", "ss64ne_Landform_Area", "polygon"),
    ("building", "ss64ne_Building_Area", "polygon"),
    ("road", "ss64ne_Road_Centreline", "line"),
    ("water_line", "ss64ne_Water_Line", "line"),
    ("land_line", "ss64ne_Landform_Line", "line"),
    ("contour", "ss64ne_Height_Contours", "line"),
    ("text", "ss64ne_General_Text", "point"),
]

EARTH_RADIUS = 6378137.0


def find_folder(given):
    if given:
        return given
    found = sorted(glob.glob("/usr/share/plplot*/ss"))
    if not found:
        sys.exit("coast_geojson: no /usr/share/plplot*/ss: install the plplot data package")
    return found[-1]


def read_shapes(path):
    """Each record's parts as lists of (x, y); points as one part of one point."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 100 or struct.unpack(">i", data[0:4])[0] != 9994:
        raise ValueError(f"{path}: not a shapefile")
    shapes = []
    offset = 100
    while offset + 8 <= len(data):
        length = struct.unpack(">i", data[offset + 4:offset + 8])[0] * 2
        body = data[offset + 8:offset + 8 + length]
        offset += 8 + length
        if len(body) < 4:
            break
        kind = struct.unpack("<i", body[0:4])[0]
        if kind == 0:
            shapes.append([])
        elif kind in (1, 11, 21):
            shapes.append([[struct.unpack("<2d", body[4:20])]])
        elif kind in (3, 5, 13, 15, 23, 25):
            parts_count, points_count = struct.unpack("<2i", body[36:44])
            starts = list(struct.unpack(f"<{parts_count}i", body[44:44 + 4 * parts_count]))
            base = 44 + 4 * parts_count
            flat = struct.unpack(f"<{2 * points_count}d", body[base:base + 16 * points_count])
            points = list(zip(flat[0::2], flat[1::2]))
            ends = starts[1:] + [points_count]
            shapes.append([points[s:e] for s, e in zip(starts, ends) if e > s])
        else:
            raise ValueError(f"{path}: shape type {kind} is not read")
    return shapes


def signed_area(ring):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1])) / 2.0


def geometry(parts, kind):
    if kind == "point":
        return {"type": "Point", "coordinates": list(parts[0][0])}
    if kind == "line":
        lines = [[list(p) for p in part] for part in parts if len(part) >= 2]
        return {"type": "MultiLineString", "coordinates": lines}
    # Outer rings run clockwise in a shapefile, holes the other way; a hole
    # belongs to the outer ring before it.
    polygons = []
    for part in parts:
        if len(part) < 4:
            continue
        ring = [list(p) for p in part]
        if signed_area(part) <= 0 or not polygons:
            polygons.append([list(reversed(ring))])
        else:
            polygons[-1].append(list(reversed(ring)))
    return {"type": "MultiPolygon", "coordinates": polygons}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="folder the GeoJSON files are written to")
    parser.add_argument("--data", help="the ss folder of the plplot data package")
    args = parser.parse_args()
    folder = find_folder(args.data)
    os.makedirs(args.out, exist_ok=True)
    to_wgs = Transformer.from_crs("EPSG:27700", "EPSG:4326", always_xy=True)
    box = [math.inf, math.inf, -math.inf, -math.inf]
    for name, shapefile, kind in LAYERS:
        features = []
        for parts in read_shapes(os.path.join(folder, shapefile + ".shp")):
            if not parts:
                continue
            moved = []
            for part in parts:
                xs, ys = to_wgs.transform([p[0] for p in part], [p[1] for p in part])
                moved.append(list(zip(xs, ys)))
                for lon, lat in moved[-1]:
                    x = math.radians(lon) * EARTH_RADIUS
                    y = math.log(math.tan(math.pi / 4 + math.radians(lat) / 2)) * EARTH_RADIUS
                    box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
            features.append({"type": "Feature", "properties": {}, "geometry": geometry(moved, kind)})
        with open(os.path.join(args.out, name + ".geojson"), "w", encoding="utf-8") as f:
            json.dump({"type": "FeatureCollection", "features": features}, f, separators=(",", ":"))
    x = (box[0] + box[2]) / 2
    y = (box[1] + box[3]) / 2
    centre = {"longitude": math.degrees(x / EARTH_RADIUS),
              "latitude": math.degrees(2 * math.atan(math.exp(y / EARTH_RADIUS)) - math.pi / 2)}
    with open(os.path.join(args.out, "centre.json"), "w", encoding="utf-8") as f:
        json.dump(centre, f)
    print(json.dumps(centre))


if __name__ == "__main__":
    main()
