// The narration: every sentence the page says, kept in order, the latest
// few in the live region that screen readers read out.
export class Narration {
  constructor(region, shown = 20) {
    this.region = region;
    this.shown = shown;  // sentences kept in the live region; `said` keeps all
    this.said = [];
  }
  say(sentence) {
    this.said.push(sentence);
    const line = this.region.ownerDocument.createElement("p");
    line.textContent = sentence;
    this.region.appendChild(line);
    while (this.region.childNodes.length > this.shown) this.region.removeChild(this.region.firstChild);
  }
}
