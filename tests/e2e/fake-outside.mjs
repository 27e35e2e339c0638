// A stand-in for the outside catalogue services (Open Library search, ISBN editions, covers) on a
// loopback port, answering the shapes the library service asks for. It records every request.

import { createServer } from 'node:http';

/** One book the fake catalogue knows, by ISBN. */
export const KNOWN_ISBN = '9780321544285';
export const KNOWN_BOOK = {
  title: 'Practical Shelving',
  subtitle: 'A Field Guide',
  author: 'Ana Dela Paz',
  publisher: 'Vellamar Press',
  year: 2008,
  lcc: 'QA-0076.00000000.B743 2008',
  callNumber: 'QA76 .B743 2008',
  section: 'Science (Q)',
};

function send(response, status, body) {
  response.writeHead(status, { 'Content-Type': 'application/json' });
  response.end(JSON.stringify(body));
}

function searchAnswer(q) {
  if (q.startsWith('isbn:')) {
    if (!q.includes(KNOWN_ISBN)) return { docs: [] };
    return {
      docs: [
        {
          title: KNOWN_BOOK.title,
          author_name: [KNOWN_BOOK.author],
          first_publish_year: KNOWN_BOOK.year,
          subject: ['Library science'],
          lcc: [KNOWN_BOOK.lcc],
        },
      ],
    };
  }
  if (q.includes('-ebook_access:public')) {
    return {
      docs: [
        { key: '/works/OL900W', title: 'Shelf Life', author_name: ['Celso Marindo'], first_publish_year: 1999, ebook_access: 'borrowable' },
      ],
    };
  }
  return {
    docs: [
      {
        key: '/works/OL901W',
        title: 'Gardening in the Tropics',
        author_name: ['Lorna Cruz'],
        first_publish_year: 1921,
        subject: ['Gardening'],
        editions: { docs: [{ key: '/books/OL1M', ia: ['gardeningtropics00cruz'], ebook_access: 'public' }] },
      },
    ],
  };
}

export async function startFakeOutside() {
  const requests = [];
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://fake');
    requests.push(url.pathname + url.search);
    if (url.pathname === `/isbn/${KNOWN_ISBN}.json`) {
      return send(response, 200, {
        title: KNOWN_BOOK.title,
        subtitle: KNOWN_BOOK.subtitle,
        publishers: [KNOWN_BOOK.publisher],
        publish_date: `March ${KNOWN_BOOK.year}`,
      });
    }
    if (url.pathname === '/search.json') return send(response, 200, searchAnswer(url.searchParams.get('q') ?? ''));
    if (url.pathname.startsWith('/metadata/')) return send(response, 200, { result: 120 });
    return send(response, 404, { error: 'notfound' });
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    requests,
    /** The library service's arguments that send its outside requests here. */
    serverArgs: ['--openlibrary-url', url, '--covers-url', url, '--archive-url', url],
    stop: () => new Promise((done) => server.close(done)),
  };
}
