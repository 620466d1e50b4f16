#!/usr/bin/env python3
"""Checks that a sample form's controls sit where its layout documents draw
their places.

    check_geometry.py SAMPLE_FOLDER [--inside-only]

Reads the sample's sources (the form description of a 2.x form, or the
layout member of a form-server form, and the segments' layout documents) and
checks every page segment:
- every control's rectangle lies inside its segment (control locations are
  measured from the segment's top);
- every text field stands on a rule of the segment's layout: a horizontal line
  (or a box's edge) that spans the field and lies above its top by less than the field's
  height, with a caption (a layout label) between the rule and the field;
- every check box is a square box no larger than 10 mm with its caption (a
  layout label) just right of it at the box's height.
Prints one line per fault and ends with status 1 when there is any.
"""
import os
import sys
import xml.etree.ElementTree as ET

XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"
MM = {"mm": 1.0, "in": 25.4, "pt": 25.4 / 72.0, "cm": 10.0}
TEXT_KINDS = {"text-control", "Text"}
CHECKBOX_KINDS = {"checkbox-control", "Checkbox"}
EPSILON = 0.01


def local(tag):
    return tag.rsplit("}", 1)[-1]


def children(node, name):
    return [child for child in node if local(child.tag) == name]


def child(node, name):
    found = children(node, name)
    return found[0] if found else None


def measure(text):
    """An OXA measure "a,b,unit" as millimetres."""
    parts = text.split(",")
    unit = MM[parts[-1]]
    return [float(value) * unit for value in parts[:-1]]


def read_layout(path):
    """The horizontal lines (x0, x1, y) and labels (x, y, w, h, text) of the
    first page of a layout document, in millimetres."""
    page = next(node for node in ET.parse(path).getroot() if local(node.tag) == "page")
    lines, labels = [], []
    for node in page.iter():
        name = local(node.tag)
        if name == "line":
            x, y = measure(node.get("position"))
            w, h = measure(node.get("size"))
            if abs(h) < EPSILON:
                lines.append((min(x, x + w), max(x, x + w), y))
        elif name == "box":
            # A box's top and bottom edges are rules as well.
            x, y = measure(node.get("position"))
            w, h = measure(node.get("size"))
            lines.append((x, x + w, y))
            lines.append((x, x + w, y + h))
        elif name == "label":
            x, y = measure(node.get("position"))
            w, h = measure(node.get("size"))
            labels.append((x, y, w, h, "".join(node.itertext()).strip()))
    return lines, labels


def form_pages(folder):
    """The document that holds the pages: the layout member of a form-server
    form, else the form description."""
    for name in sorted(os.listdir(folder)):
        if name.endswith(".layout"):
            return ET.parse(os.path.join(folder, name)).getroot()
    return ET.parse(os.path.join(folder, "form.pxt")).getroot()


def segments(page):
    """(segment node, its layout member name) of a page, in both layouts."""
    for node in page.iter():
        name = local(node.tag)
        if name == "segment":
            overlay = child(node, "overlay")
            yield node, overlay.text.strip() if overlay is not None else None
        elif name == "block":
            image = child(node, "backgroundImage")
            yield node, image.text.strip() if image is not None else None


def check(folder, inside_only):
    faults = []
    root = form_pages(folder)
    for page in (node for node in root.iter() if local(node.tag) == "page"):
        unit = MM[page.get("default-unit", "mm")]
        page_width = float(page.get("width")) * unit
        for segment, layout in segments(page):
            sid = segment.get("id")
            height = float(segment.get("height")) * unit
            lines, labels = read_layout(os.path.join(folder, layout)) if layout else ([], [])
            for control in children(segment, "control"):
                cid = control.get("id")
                kind = control.get(XSI_TYPE)
                location = child(control, "location")
                x, y, w, h = (float(location.get(k)) * unit for k in ("x", "y", "width", "height"))
                where = f"{sid}/{cid}"
                if x < -EPSILON or y < -EPSILON or x + w > page_width + EPSILON or y + h > height + EPSILON:
                    faults.append(f"{where}: {x:.1f},{y:.1f} {w:.1f}x{h:.1f} mm leaves its segment "
                                  f"({page_width:.1f}x{height:.1f} mm)")
                if inside_only:
                    continue
                if kind in TEXT_KINDS:
                    rules = [r for r in lines
                             if r[0] <= x + EPSILON and r[1] >= x + w - EPSILON and 0 <= y - r[2] < h]
                    if not rules:
                        faults.append(f"{where}: no rule of the layout above the field")
                        continue
                    rule = max(r[2] for r in rules)
                    captions = [label for label in labels
                                if rule - EPSILON <= label[1] and label[1] + label[3] <= y + h / 2
                                and x - EPSILON <= label[0] < x + w]
                    if not captions:
                        faults.append(f"{where}: no caption between the rule and the field")
                elif kind in CHECKBOX_KINDS:
                    if abs(w - h) > EPSILON or w > 10:
                        faults.append(f"{where}: a check box of {w:.1f}x{h:.1f} mm is not a small square")
                    captions = [label for label in labels
                                if x + w - EPSILON <= label[0] <= x + w + 5
                                and label[1] < y + h and label[1] + label[3] > y]
                    if not captions:
                        faults.append(f"{where}: no caption right of the check box")
    return faults


def main():
    args = sys.argv[1:]
    inside_only = "--inside-only" in args
    args = [a for a in args if a != "--inside-only"]
    if len(args) != 1:
        print("usage: " + __doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    faults = check(args[0], inside_only)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
