import { el } from './dom.js';

// A device grid (columns, rows of texts, bold and underline cells) as an HTML
// table that is built once and then changed cell by cell.
export class GridTable {
    constructor({ headings = null, rowClass = () => '', className = '', id = null } = {}) {
        this.rowClass = rowClass;
        this.body = el('tbody');
        this.head = headings
            ? el('thead', {}, el('tr', {}, headings.map((h) => el('th', { scope: 'col', text: h }))))
            : null;
        this.node = el('table', { class: `grid ${className}`, id }, this.head, this.body);
        this.rows = [];
        this.rowFilter = null;
    }

    // Marks the cells [row, column] (a search's finds), unmarking the earlier ones;
    // scrolls the first into sight.
    mark(cells) {
        for (const td of this.marked ?? []) td.classList.remove('found');
        this.marked = cells.map(([r, c]) => this.rows[r]?.cells[c]?.td).filter(Boolean);
        for (const td of this.marked) td.classList.add('found');
        this.marked[0]?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }

    // Rows for which the predicate is false are hidden (for example empty links).
    setRowFilter(predicate) {
        this.rowFilter = predicate;
    }

    update(grid) {
        const flags = new Map();
        const mark = (list, flag) => {
            for (const [r, c] of list ?? []) {
                const key = r * 1024 + c;
                flags.set(key, (flags.get(key) ?? '') + flag);
            }
        };
        mark(grid.bold, 'b');
        mark(grid.underline, 'u');
        while (this.rows.length > grid.rows.length) this.rows.pop().tr.remove();
        grid.rows.forEach((texts, r) => {
            let row = this.rows[r];
            if (!row) {
                row = { tr: el('tr'), cells: [], className: null };
                this.rows.push(row);
                this.body.append(row.tr);
            }
            while (row.cells.length < grid.columns) {
                const td = el('td');
                row.cells.push({ td, flags: '' });
                row.tr.append(td);
            }
            while (row.cells.length > grid.columns) row.cells.pop().td.remove();
            const className = this.rowClass(texts, r);
            if (className !== row.className) {
                row.tr.className = className;
                row.className = className;
            }
            row.cells.forEach((cell, c) => {
                const text = texts[c] ?? '';
                if (cell.td.textContent !== text) {
                    cell.td.textContent = text;
                    cell.td.title = text;  // the whole text of a cut-off cell
                }
                const cellFlags = flags.get(r * 1024 + c) ?? '';
                if (cellFlags !== cell.flags) {
                    cell.td.classList.toggle('bold', cellFlags.includes('b'));
                    cell.td.classList.toggle('underline', cellFlags.includes('u'));
                    cell.flags = cellFlags;
                }
            });
            const shown = !this.rowFilter || this.rowFilter(texts, r);
            if (row.tr.hidden === shown) row.tr.hidden = !shown;
        });
    }
}
