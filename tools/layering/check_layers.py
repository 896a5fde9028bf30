#!/usr/bin/env python3
"""Keeps the source folders layered.

Every top folder of the engine's source tree (and of the public header tree,
whose folders are the same layers) is a layer, listed bottom to top in the
layers file. A file may include its own layer and the layers below it; an
include of a higher layer is an upward include and fails the check unless
the allow-list names it with the reason it stays. An allow-list entry that
no longer matches an include fails too, so the list only shrinks, and the
list may hold no more entries than the layers file's "max-upward" says.
"""
import argparse
import os
import re
import sys
from collections import Counter

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.inl', '.cpp', '.cc', '.mm')


def read_layers(path):
    """Returns the layers bottom to top and the allowed number of upward includes."""
    layers, max_upward = [], None
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            if line.startswith('max-upward'):
                max_upward = int(line.split()[1])
                continue
            if not re.fullmatch(r'[A-Za-z0-9_]+', line):
                sys.exit(f'{path}:{number}: a layer is one folder name, got "{line}"')
            if line in layers:
                sys.exit(f'{path}:{number}: layer "{line}" listed twice')
            layers.append(line)
    return layers, max_upward


def read_allowed(path):
    """Returns {(file, include): reason}; every entry must give its reason."""
    allowed, problems = {}, []
    if not os.path.exists(path):
        return allowed, problems
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            entry, _, reason = line.partition('#')
            parts = entry.split('->')
            if len(parts) != 2 or not parts[0].strip() or not parts[1].strip():
                problems.append(f'{path}:{number}: an entry is "<file> -> <include>  # reason"')
                continue
            if not reason.strip():
                problems.append(f'{path}:{number}: "{entry.strip()}" gives no reason')
                continue
            key = (parts[0].strip(), parts[1].strip())
            if key in allowed:
                problems.append(f'{path}:{number}: "{entry.strip()}" listed twice')
            allowed[key] = reason.strip()
    return allowed, problems


def layer_of_include(include, including_file, roots):
    """The top folder an include names and the include as a rooted path; (None, include) when not the engine's."""
    parts = include.split('/')
    if parts[0] == 'varmo' and len(parts) > 2:
        return parts[1], include
    # A relative include, resolved against the including file's folder as the compiler first does.
    candidate = os.path.normpath(os.path.join(os.path.dirname(including_file), include))
    if os.path.exists(candidate):
        for root in roots:
            rel = os.path.relpath(candidate, root)
            folders = rel.split(os.sep)
            if not rel.startswith('..') and len(folders) > 1:
                return folders[0], 'varmo/' + '/'.join(folders)
    return None, include


def scan(roots):
    """Yields (file relative to its root, its layer, include as written, included layer, include as a path)."""
    for root in roots:
        if not os.path.isdir(root):
            continue
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                pieces = rel.split(os.sep)
                if len(pieces) < 2:
                    continue  # the umbrella header at the root includes the whole public set
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for include in INCLUDE.findall(text):
                    target, as_path = layer_of_include(include, path, roots)
                    if target is not None:
                        yield 'varmo/' + '/'.join(pieces), pieces[0], include, target, as_path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', action='append', required=True,
                        help='a folder whose top folders are layers (the "varmo" folder of src/ or include/)')
    parser.add_argument('--layers', required=True)
    parser.add_argument('--allow', required=True)
    parser.add_argument('--summary', action='store_true', help='print upward includes per pair of layers')
    args = parser.parse_args()

    layers, max_upward = read_layers(args.layers)
    rank = {layer: i for i, layer in enumerate(layers)}
    allowed, problems = read_allowed(args.allow)
    used, pairs, upward = set(), Counter(), 0

    for root in args.root:
        if not os.path.isdir(root):
            continue
        for entry in sorted(os.listdir(root)):
            if os.path.isdir(os.path.join(root, entry)) and entry not in rank:
                problems.append(f'folder "{entry}" is in no layer: place it in {args.layers}')

    for file, layer, include, target, as_path in scan(args.root):
        if layer not in rank or target not in rank or rank[target] <= rank[layer]:
            continue
        upward += 1
        pairs[(layer, target)] += 1
        key = (file, as_path)
        if key in allowed:
            used.add(key)
        else:
            problems.append(f'{file}: includes "{include}" of layer "{target}", above its own "{layer}"')

    for key in sorted(set(allowed) - used):
        problems.append(f'allowed "{key[0]} -> {key[1]}" is no upward include any more: remove it from {args.allow}')
    if max_upward is not None and len(allowed) > max_upward:
        problems.append(f'{len(allowed)} upward includes allowed, at most {max_upward}')

    if args.summary or problems:
        for (low, high), count in sorted(pairs.items(), key=lambda item: -item[1]):
            print(f'{low} -> {high}: {count}')
        print(f'upward includes: {upward} ({len(used)} allowed)')
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
