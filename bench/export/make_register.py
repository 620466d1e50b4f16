#!/usr/bin/env python3
"""A loan register of many records: the loan-register sample's sources with
a data document of COUNT records (numbers, dates, a calculated due date).

    make_register.py SAMPLE_DIR OUT_DIR COUNT
"""
import os
import shutil
import sys


def main():
    sample, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if os.path.exists(out):
        shutil.rmtree(out)
    shutil.copytree(sample, out)
    readers = ["Ana Berg", "Tom Keller", "Lea Vogt", "Max Roth", "Ida Lang"]
    with open(os.path.join(out, "defaultData.xml"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8" ?>\n'
                '<xml-data xmlns="http://schemas.orvane.example/pxt/xml-data-1.0.xsd">\n'
                "\t<form>loan-register</form>\n")
        for i in range(1, count + 1):
            key = "L-%05d" % i
            branch = ("Harbour Branch", "HAR") if i % 2 else ("North Branch", "NOR")
            f.write("\t<instance>\n\t\t<datarow>\n"
                    "\t\t\t<key>%s</key>\n"
                    '\t\t\t<element id="loanId">%s</element>\n'
                    '\t\t\t<element id="reader">%s</element>\n'
                    '\t\t\t<element id="branchName">%s</element>\n'
                    '\t\t\t<element id="branchCode">%s</element>\n'
                    '\t\t\t<element id="fee">%d.%02d</element>\n'
                    '\t\t\t<element id="lent">%02d.%02d.2026</element>\n'
                    "\t\t</datarow>\n\t</instance>\n"
                    % (key, key, readers[i % 5], branch[0], branch[1], i % 50, i % 100, 1 + i % 28, 1 + i % 12))
        f.write("</xml-data>\n")


if __name__ == "__main__":
    main()
