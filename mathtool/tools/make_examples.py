#!/usr/bin/env python3
# Writes the example workspaces dist/Examples/<language>/*.mathViewer from the
# block names of the language files. Run from the source tree when an example
# or a block name changes: python3 mathtool/tools/make_examples.py
import os

LANGS = ("ENG", "GER", "PTB")
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

NAME_KEYS = {0: "MATH_TOOL_INPUT", 1: "CALC_FUNC_1", 2: "CALC_FUNC_2", 3: "CALC_FUNC_3", 4: "MENU_OPT_MEAN",
             5: "ROLL_MEAN_FUNC_NAME_1", 6: "MENU_OPT_EFF_RES", 7: "MATH_TOOL_SUM", 8: "MATH_TOOL_MULT",
             9: "MATH_TOOL_DIV", 10: "MATH_TOOL_KONST", 12: "MATH_TOOL_OUTPUT"}
# The first block of each kind, as numbered by the window.
DESCRIPTIONS = {0: "", 1: "      Ah1=I*t      ", 2: "      W1=I*U       ", 3: "     Wh1=I*U*t     ",
                4: "       M1(x)       ", 5: "       R1(x)       ", 6: "       E1(x)       ",
                7: "O1(x)=G(x)+H(x)", 8: " O1(x)=G(x)*H(x)  ", 9: " O1(x)=G(x)/H(x)  ",
                10: "      O1(x)=k      ", 12: "       O(x)        "}

# (file, operation kind, constant or None, buffer size, texts per language)
EXAMPLES = [
    ("AmpHour", 1, None, 2, {
        "ENG": "Charge in Ah of a current channel.\nDouble-click the input block and choose the current.",
        "GER": "Ladung in Ah eines Stromkanals.\nDoppelklicken Sie auf den Eingang und wählen Sie den Strom.",
        "PTB": "Carga em Ah de um canal de corrente.\nClique duas vezes na entrada e escolha a corrente."}),
    ("Power", 2, None, 2, {
        "ENG": "Power in W from a current and a voltage channel.\nChoose one channel in each input block.",
        "GER": "Leistung in W aus einem Strom- und einem Spannungskanal.\nWählen Sie in jedem Eingang einen Kanal.",
        "PTB": "Potência em W a partir de um canal de corrente e um de tensão.\nEscolha um canal em cada entrada."}),
    ("Energy", 3, None, 2, {
        "ENG": "Energy in Wh from a current and a voltage channel.\nChoose one channel in each input block.",
        "GER": "Energie in Wh aus einem Strom- und einem Spannungskanal.\nWählen Sie in jedem Eingang einen Kanal.",
        "PTB": "Energia em Wh a partir de um canal de corrente e um de tensão.\nEscolha um canal em cada entrada."}),
    ("Mean", 4, None, 10, {
        "ENG": "Mean over blocks of 10 samples.",
        "GER": "Mittelwert über Blöcke von 10 Messwerten.",
        "PTB": "Média sobre blocos de 10 amostras."}),
    ("RollingAverage", 5, None, 10, {
        "ENG": "Rolling average over the last 10 samples.",
        "GER": "Gleitender Mittelwert über die letzten 10 Messwerte.",
        "PTB": "Média móvel sobre as últimas 10 amostras."}),
    ("EffectiveResult", 6, None, 100, {
        "ENG": "Effective (RMS) value per period of an alternating channel.",
        "GER": "Effektivwert je Periode eines Wechselsignals.",
        "PTB": "Valor eficaz por período de um sinal alternado."}),
    ("Amplify", 8, 10.0, 2, {
        "ENG": "Amplify: the channel times the constant k = 10.",
        "GER": "Verstärken: der Kanal mal der Konstante k = 10.",
        "PTB": "Amplificar: o canal vezes a constante k = 10."}),
    ("Shift", 7, 5.0, 2, {
        "ENG": "Shift: the channel plus the constant k = 5.",
        "GER": "Verschieben: der Kanal plus die Konstante k = 5.",
        "PTB": "Deslocar: o canal mais a constante k = 5."}),
    ("Reduce", 9, 10.0, 2, {
        "ENG": "Reduce: the channel divided by the constant k = 10.",
        "GER": "Reduzieren: der Kanal geteilt durch die Konstante k = 10.",
        "PTB": "Reduzir: o canal dividido pela constante k = 10."}),
    ("Invert", 8, -1.0, 2, {
        "ENG": "Invert: the channel times the constant k = -1.",
        "GER": "Invertieren: der Kanal mal der Konstante k = -1.",
        "PTB": "Inverter: o canal vezes a constante k = -1."}),
]


def names(code):
    result = {}
    with open(os.path.join(ROOT, "dist", "Lang", "LANG_%s.txt" % code), "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            if raw.startswith("Evrin-Viewer:") and "=" in raw:
                key, text = raw[len("Evrin-Viewer:"):].split("=", 1)
                result[key] = text
    return {kind: result[key] for kind, key in NAME_KEYS.items()}


def block(out, n, name, desc, x, y, kind, offset, buffer_size, color):
    out += ["[Block_%d]" % n, "Name=" + name, "Desc=" + desc, "PosX=%f" % x, "PosY=%f" % y, "Type=%d" % kind,
            "Offset=%f" % offset, "Amplifier=%f" % 1.0, "TypeOfData=0", "BufferSize=%d" % buffer_size,
            "Color=" + color, ""]


def arrow(out, n, start, end):
    out += ["[Arrow_%d]" % n, "StartX=%f" % start[0], "StartY=%f" % start[1], "EndX=%f" % end[0],
            "EndY=%f" % end[1], "Color=#000000", ""]


def workspace(code, kind, constant, buffer_size, text):
    n = names(code)
    out = ["Evrin-Viewer-MathTool", ""]
    out += ["[Text_0]", "Desc=" + text, "PosX=%f" % 2180.0, "PosY=%f" % 2250.0, "Color=#0000ff", "Bold=1",
            "Italic=0", "Underline=0", "Size=11", "FontName=Arial", ""]
    op, out_pos = (2500.0, 2500.0), (2750.0, 2500.0)
    inputs = [(2200.0, 2420.0), (2200.0, 2580.0)]
    blocks = 0
    block(out, blocks, n[12], DESCRIPTIONS[12], out_pos[0], out_pos[1], 12, 1.0, 2, "#ffffff")
    blocks += 1
    block(out, blocks, n[kind], DESCRIPTIONS[kind], op[0], op[1], kind, 1.0, buffer_size, "#ffffff")
    blocks += 1
    sources = []
    if kind in (2, 3):
        sources = inputs
    elif constant is not None:
        sources = [inputs[0]]
        block(out, blocks, n[10], DESCRIPTIONS[10], inputs[1][0], inputs[1][1], 10, constant, 2, "#ffff00")
        blocks += 1
    else:
        sources = [(2200.0, 2500.0)]
    for s in sources:
        block(out, blocks, n[0], DESCRIPTIONS[0], s[0], s[1], 0, 1.0, 2, "#ffffff")
        blocks += 1
    arrows = 0
    for s in sources + ([inputs[1]] if constant is not None else []):
        arrow(out, arrows, s, op)
        arrows += 1
    arrow(out, arrows, op, out_pos)
    lines = []
    for line in out:
        lines += line.split("\n")
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def main():
    for code in LANGS:
        folder = os.path.join(ROOT, "dist", "Examples", code)
        os.makedirs(folder, exist_ok=True)
        for file, kind, constant, buffer_size, texts in EXAMPLES:
            data = workspace(code, kind, constant, buffer_size, texts[code])
            with open(os.path.join(folder, file + ".mathViewer"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
