#!/usr/bin/env python3
"""The layering check on small trees: what it must refuse and what it must let pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), '..', '..', '..', 'tools', 'layering', 'check_layers.py')

LAYERS = 'max-upward 2\nlow   # the bottom\nhigh  # above it\n'

# (name, files {path under varmo/: text}, allow-list text, expected exit status, text the output must hold)
CASES = [
    ('a downward include passes',
     {'low/A.h': '', 'high/B.h': '#include "varmo/low/A.h"\n'}, '', 0, ''),
    ('an upward include fails and is named',
     {'low/A.h': '#include "varmo/high/B.h"\n', 'high/B.h': ''}, '', 1,
     'varmo/low/A.h: includes "varmo/high/B.h" of layer "high"'),
    ('an upward include written relative fails too',
     {'low/A.h': '#include "../high/B.h"\n', 'high/B.h': ''}, '', 1, 'of layer "high"'),
    ('an allowed upward include with its reason passes',
     {'low/A.h': '#include "varmo/high/B.h"\n', 'high/B.h': ''},
     'varmo/low/A.h -> varmo/high/B.h  # the interface fixes it\n', 0, ''),
    ('an allowed entry without a reason fails',
     {'low/A.h': '#include "varmo/high/B.h"\n', 'high/B.h': ''},
     'varmo/low/A.h -> varmo/high/B.h\n', 1, 'gives no reason'),
    ('an allowed entry that no longer matches fails',
     {'low/A.h': '', 'high/B.h': ''},
     'varmo/low/A.h -> varmo/high/B.h  # was needed once\n', 1, 'no upward include any more'),
    ('a folder in no layer fails',
     {'low/A.h': '', 'middle/C.h': ''}, '', 1, 'folder "middle" is in no layer'),
    ('more allowed entries than the layers file takes fails',
     {'low/A.h': '#include "varmo/high/B.h"\n#include "varmo/high/C.h"\n#include "varmo/high/D.h"\n',
      'high/B.h': '', 'high/C.h': '', 'high/D.h': ''},
     'varmo/low/A.h -> varmo/high/B.h  # r\nvarmo/low/A.h -> varmo/high/C.h  # r\n'
     'varmo/low/A.h -> varmo/high/D.h  # r\n', 1, '3 upward includes allowed, at most 2'),
    ('a system include is no layer\'s',
     {'low/A.h': '#include <vector>\n#include "json/json.h"\n'}, '', 0, ''),
]


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, files, allow, status, text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                root = os.path.join(work, 'varmo')
                for path, body in files.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), 'w') as f:
                        f.write(body)
                with open(os.path.join(work, 'layers.txt'), 'w') as f:
                    f.write(LAYERS)
                with open(os.path.join(work, 'allow.txt'), 'w') as f:
                    f.write(allow)
                run = subprocess.run([sys.executable, CHECK, '--root', root,
                                      '--layers', os.path.join(work, 'layers.txt'),
                                      '--allow', os.path.join(work, 'allow.txt')],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertIn(text, run.stdout)


if __name__ == '__main__':
    unittest.main()
