#!/usr/bin/python3
# Second PSD reader for the tests: reads <in.psd> with psd-tools and writes <out> as text lines:
#   merged W H CHANNELS <hex of R,G,B,A per pixel>
#   layer NAME-HEX LEFT TOP W H OPACITY BLEND <hex of R,G,B,A per pixel>
import sys
from psd_tools import PSDImage

def rgba_hex(image):
    return image.convert('RGBA').tobytes().hex() if image is not None else ''

psd = PSDImage.open(sys.argv[1])
lines = ['merged %d %d %d %s' % (psd.width, psd.height, psd.channels, rgba_hex(psd.topil()))]
for layer in psd:
    lines.append('layer %s %d %d %d %d %d %s %s' % (
        (layer.name.encode('latin-1').hex() or '-'), layer.left, layer.top, layer.width, layer.height,
        layer.opacity, layer.blend_mode.name, rgba_hex(layer.topil()) or '-'))
open(sys.argv[2], 'w').write('\n'.join(lines) + '\n')
