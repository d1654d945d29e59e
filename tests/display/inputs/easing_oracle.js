// Writes easing_oracle.txt: sample values of the classic (t, b, c, d) easing equations from an independent
// implementation, the npm package js-easing-functions 1.0.3. The package is installed outside the repository:
//   mkdir -p /tmp/easing && cd /tmp/easing && npm init -y && npm install js-easing-functions@1.0.3
//   NODE_PATH=/tmp/easing/node_modules node tests/display/inputs/easing_oracle.js > tests/display/inputs/easing_oracle.txt
// Columns: ease index, t, b, c, d, back overshoot (0 = default), expected value.
const e = require("js-easing-functions");
const names = ["Quad", "Cubic", "Quart", "Quint", "Expo", "Circ", "Sine", "Back", "Elastic", "Bounce"];
const cases = [[20, 300, 800], [5, -1.5, 1000], [-40, 0.75, 333]];
const fractions = [0, 0.05, 0.2, 0.31, 0.45, 0.5, 0.55, 0.7, 0.8, 0.93, 0.999, 1];
const lines = [];
let index = 1;
for (const name of names) {
    for (const kind of ["easeIn", "easeOut", "easeInOut"]) {
        const f = e[kind + name];
        const shapes = name === "Back" ? [0, 2.5] : [0];
        for (const s of shapes) {
            for (const [b, c, d] of cases) {
                for (const fr of fractions) {
                    const t = Math.round(fr * d);
                    const v = s ? f(t, b, c, d, s) : f(t, b, c, d);
                    lines.push([index, t, b, c, d, s, v.toPrecision(17)].join(" "));
                }
            }
        }
        ++index;
    }
}
console.log(lines.join("\n"));
